#pragma once
#include <cstdint>

// Vector operations on sample data that data files, acquisition and the
// offline tools share: conversion between the four sample formats with a
// linear scaling, bit patterns in digital stimulus vectors, compression by an
// integer factor, and the zero offset of a trace over a stimulus segment.

// Sample formats.
constexpr uint8_t Int16_VectorUt = 0;
constexpr uint8_t Int32_VectorUt = 1;
constexpr uint8_t Real32_VectorUt = 2;
constexpr uint8_t Real64_VectorUt = 3;

// destination := source x factor + offset; integer targets take the nearest
// integer (truncated from integer sources), saturated at their range. With
// toMemory the destination must be a real format.
bool ConvertFormat_VectorUt(uint8_t fromFormat, uint8_t toFormat, const void* source, void* destination, int32_t n,
                            double factor, double offset, bool toMemory);
// Each word := (word AND mask) OR value; mask 0 and 65535 leave the vector
// when value is 0.
void SetBit_VectorUt(uint16_t* vector, int32_t n, uint16_t mask, uint16_t value);
void SetBits_VectorUt(uint16_t* vector, int32_t n, uint16_t mask, uint16_t value);
// n div factor REAL results of groups of factor samples (int16 or real32).
void Compress_VectorUt(const void* source, float* destination, int32_t n, int32_t factor, int32_t leftOut,
                       double scale, double offset, uint16_t mask, uint8_t format, bool add, bool pick, bool filter);
// The trace's ZeroOffset: the mean of its loaded samples over a part of the
// zero segment of the stimulus that drove it.
void ComputeZeroData_VectorUt(void* sweep, void* trace, void* stimulation, int32_t zeroSegment,
                              double startFraction, double endFraction);

#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// What the two Zento 50 potentiostat boards share: their register maps are
// built alike, and most functions sit at the same addresses on both, so one
// piece of code serves both boards' setters, given the board's image.

struct Z5Element {
  const char* chip;  // "" for a free address
  int8_t kind;       // DAC8_Z5Set .. Free_Z5Set
};

// Image changes that send nothing.
void Set1Switch_Z5SetBoard(uint16_t* image, uint16_t address, int32_t bit, bool on);
void Set4Switches_Z5SetBoard(uint16_t* image, uint16_t address, uint16_t nibble);
// One switch changed and its pair sent.
void Switch_Z5SetBoard(uint16_t* image, uint16_t address, int32_t bit, bool on);
// Sets error 17 and returns FALSE when value > highest.
bool InRange_Z5SetBoard(int32_t value, int32_t highest);

// Setters at the same addresses on both boards; an index out of range sets
// error 17 and changes nothing.
void Feedback_Z5SetBoard(uint16_t* image, uint8_t f);
void CurrentOutputAmplifierGain_Z5SetBoard(uint16_t* image, uint8_t g);
void StimInScale_Z5SetBoard(uint16_t* image, uint8_t s);
void TestDacPath_Z5SetBoard(uint16_t* image, uint8_t p);
void MuxOutPath_Z5SetBoard(uint16_t* image, uint8_t p);
void CurrentFilter_Z5SetBoard(uint16_t* image, uint8_t i);
void VoltageFilter_Z5SetBoard(uint16_t* image, uint8_t i);
void StimulusFilter_Z5SetBoard(uint16_t* image, uint8_t i);
void MuxChannel_Z5SetBoard(uint16_t* image, uint8_t c);
void SubtractDacValue_Z5SetBoard(uint16_t* image, uint16_t v);
void InitDacValue_Z5SetBoard(uint16_t* image, uint16_t v);

// Register access by address through a board's map.
bool SendValueToBoard_Z5SetBoard(const Z5Element* map, uint16_t* image, uint16_t address, uint16_t value);
void IC_Name_Z5SetBoard(const Z5Element* map, uint16_t address, StringRef text);
// Entry := 0 (or value) and its pair word sent, for each address of the list.
void ClearFree_Z5SetBoard(uint16_t* image, const uint8_t* addresses, int32_t count);

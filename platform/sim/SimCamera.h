#pragma once
#include <cstdint>
#include <string>

// A camera beside the fluorescence set-up: every rising edge of its trigger
// (a DAC crossing its threshold, or one line of a digital output port) takes
// a frame, the light each region of the cell emits at that moment under the
// wavelength then shining, and appends it as one text line to the frame file
// in the world's folder:
//   frame <index from 0> <time s> <wavelength nm> <region 1> .. <region 6>
// The imaging program's stand-in reads that file.

struct SimCameraConfig {
  int32_t device = 0;       // the board whose output triggers it
  int32_t dac = -1;         // trigger DAC channel; -1 none
  int32_t port = -1;        // digital output port of the trigger line; -1 none
  int32_t line = 0;         // its line 0..15
  double threshold = 2.5;   // V on the trigger DAC
  std::string file = "frames.txt";
};

// Sets the world's camera (one per world; a new one replaces it) and empties
// its frame file. False when no world is attached or no trigger is given.
bool SetCamera_SimCamera(const SimCameraConfig& config);
void Clear_SimCamera();
// Frames taken since the camera was set.
int64_t Frames_SimCamera();
// The frame file's full path; empty without a camera.
std::string FramePath_SimCamera();

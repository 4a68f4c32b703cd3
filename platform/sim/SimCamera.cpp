/*
 * Emulates a camera whose trigger is a simulated DAC channel or digital port line, with its single
 * state held in a static struct and guarded by the world's mutex. SetCamera registers world
 * listeners that filter by device and channel or port and pass the trigger level to Edge. A
 * low-to-high change calls TakeFrame, which appends one line with the time, wavelength and each
 * region's emission. Clear removes the listeners and resets the state.
 */
#include "platform/sim/SimCamera.h"

#include <cstdio>
#include <mutex>

#include "platform/sim/SimLight.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"

namespace {

struct Camera {
  SimCameraConfig config;
  std::string path;
  // Last trigger level seen, so only a low-to-high transition takes a frame.
  bool high = false;
  int64_t frames = 0;
  // Listener ids; 0 means none is registered, which Clear checks before removing.
  int32_t dacListener = 0;
  int32_t portListener = 0;
  bool active = false;
};

Camera& State() {
  static Camera camera;
  return camera;
}

// Under the world's lock (the listeners are called with it held).
void TakeFrame(Camera& c, double t) {
  // Opened in append mode and closed for each frame; if the open fails, the frame is dropped and
  // not counted.
  FILE* file = std::fopen(c.path.c_str(), "a");
  if (file == nullptr) return;
  std::fprintf(file, "frame %lld %.9g %.6g", static_cast<long long>(c.frames), t, Wavelength_SimLight(t));
  for (int32_t region = 1; region <= MaxRegions_SimLight; ++region)
    std::fprintf(file, " %.9g", RegionEmission_SimLight(region, t));
  std::fprintf(file, "\n");
  std::fclose(file);
  ++c.frames;
}

void Edge(Camera& c, bool high, double t) {
  if (high && !c.high) TakeFrame(c, t);
  c.high = high;
}

}  // namespace

bool SetCamera_SimCamera(const SimCameraConfig& config) {
  if (!IsAttached_SimWorld() || (config.dac < 0 && config.port < 0)) return false;
  // Clear takes the world's lock itself, so it runs before this function takes it.
  Clear_SimCamera();
  std::lock_guard lock(Mutex_SimWorld());
  Camera& c = State();
  c.config = config;
  c.path = Folder_SimWorld() + "/" + config.file;
  c.high = false;
  c.frames = 0;
  c.active = true;
  // Opening with "w" empties the frame file.
  if (FILE* file = std::fopen(c.path.c_str(), "w")) std::fclose(file);
  if (config.dac >= 0)
    c.dacListener = AddDacListener_SimWorld([](int32_t device, int32_t channel, double volts, double t) {
      Camera& cam = State();
      if (cam.active && device == cam.config.device && channel == cam.config.dac)
        Edge(cam, volts >= cam.config.threshold, t);
    });
  if (config.port >= 0)
    c.portListener = AddPortListener_SimWorld([](int32_t device, int32_t port, uint16_t word, double t) {
      Camera& cam = State();
      if (cam.active && device == cam.config.device && port == cam.config.port)
        Edge(cam, ((word >> cam.config.line) & 1u) != 0, t);
    });
  return true;
}

void Clear_SimCamera() {
  std::lock_guard lock(Mutex_SimWorld());
  Camera& c = State();
  if (c.dacListener != 0) RemoveDacListener_SimWorld(c.dacListener);
  if (c.portListener != 0) RemovePortListener_SimWorld(c.portListener);
  // The default Camera zeroes the listener ids and leaves the camera inactive.
  c = Camera{};
}

int64_t Frames_SimCamera() {
  std::lock_guard lock(Mutex_SimWorld());
  return State().frames;
}

std::string FramePath_SimCamera() {
  std::lock_guard lock(Mutex_SimWorld());
  return State().active ? State().path : std::string();
}

#pragma once
#include <cstdint>
#include <string>

// The electrochemical cell a simulated potentiostat works on: the solution
// resistance between the reference and the working electrode, then the
// electrode's interface, its double layer in parallel with the charge
// transfer resistance, around the open-circuit potential. The instrument
// imposes either the potential (working against reference) or the current,
// or leaves the cell open; the cell answers with the other quantity at any
// later time of the time base, its double layer charged exactly between the
// instants the drive changes. Current is positive when it leaves the working
// electrode into the solution (anodic).

struct SimEchemCellConfig {
  std::string name = "echem cell";
  double rs = 100.0;   // ohm, solution resistance (at least 1 milliohm is used)
  double cdl = 20e-6;  // farad, double layer (0: the interface follows at once)
  double rct = 10e3;   // ohm, charge transfer (0: a blocking electrode, no charge crosses)
  double eoc = 0.0;    // volts, open-circuit potential
};

enum class SimEchemDrive : int32_t { Open = 0, Potential = 1, Current = 2 };

// Adds a cell at its open-circuit potential; its id (>= 0). Cells belong to
// the attached world: a new world starts without any.
int32_t Add_SimEchemCell(const SimEchemCellConfig& config);
// From time t on the cell is driven so (volts or amperes); the double layer
// first runs to t under the drive it had.
void Drive_SimEchemCell(int32_t id, SimEchemDrive drive, double value, double t);
// Working electrode against reference, and the current, at time t (not
// earlier than the last drive change; an earlier time reads as that one).
double Potential_SimEchemCell(int32_t id, double t);
double Current_SimEchemCell(int32_t id, double t);
// The interface's own potential (the double layer) at time t.
double InterfaceVolts_SimEchemCell(int32_t id, double t);
SimEchemCellConfig Config_SimEchemCell(int32_t id);
void SetConfig_SimEchemCell(int32_t id, const SimEchemCellConfig& config);
// Forgets every cell.
void Clear_SimEchemCell();

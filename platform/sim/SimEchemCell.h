#pragma once
#include <cstdint>
#include <string>

// The electrochemical cell a simulated potentiostat works on: the solution
// resistance between the reference and the working electrode, then the
// electrode's interface, its double layer in parallel with the charge
// transfer resistance, around the open-circuit potential. With a redox
// couple (n > 0) the charge crosses the interface by Butler-Volmer kinetics
// at the interface potential instead of through the resistance, and both
// species diffuse to and from the electrode (semi-infinite, implicit finite
// differences), so a voltammogram shows its peaks. The reference may drift:
// a series potential that grows towards rate x time constant. The instrument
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
  // The redox couple O + n e- = R; n = 0: none, the interface is Rct.
  int32_t n = 0;
  double e0 = 0.0;           // volts, formal potential
  double k0 = 0.0;           // cm/s, standard rate constant
  double alpha = 0.5;        // transfer coefficient
  double d_o = 1e-5;         // cm^2/s, diffusion coefficients
  double d_r = 1e-5;
  double c_o = 0.0;          // mM, bulk concentrations
  double c_r = 0.0;
  double area = 0.07;        // cm^2
  double temperature = 25.0; // degrees Celsius
  // The open-circuit drift: rate V/s, levelling off with the time constant
  // (0: it never levels off).
  double drift_rate = 0.0;
  double drift_tau = 0.0;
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
// The means of the current and the potential over the window from..t, as a
// monitor whose input averages over its sample interval reads them; false
// (nothing set) for an empty window. A window that reaches back beyond the
// last second is cut there.
bool Mean_SimEchemCell(int32_t id, double from, double t, double& current, double& potential);
// A monitor of a cell whose input averages over the time since it was last
// read, as a converter's input filter does over its sample interval, but
// over no more than `window`: a reading after a pause shows the recent cell.
// Read at the instant a sample's command is applied, it shows the interval
// that command's predecessor held, potential and current alike, so a DA
// staircase leaves no charging spike in the current.
struct SimEchemMonitor {
  double at = -1.0;  // time of the last reading; < 0: never read
  double current = 0.0, potential = 0.0;
};
void Read_SimEchemMonitor(int32_t id, SimEchemMonitor& monitor, double t, double window);
// The interface's own potential (the double layer) at time t.
double InterfaceVolts_SimEchemCell(int32_t id, double t);
SimEchemCellConfig Config_SimEchemCell(int32_t id);
void SetConfig_SimEchemCell(int32_t id, const SimEchemCellConfig& config);
// The drift's potential at time t (0 before the cell's first use).
double Drift_SimEchemCell(int32_t id, double t);
// Forgets every cell.
void Clear_SimEchemCell();

// The entry point of the program. It brings up the run-time library and the
// file layer in their import order and shuts them down again; the start-up of
// the program kinds, their windows and the main loop come with the application
// main.
#include <cstring>

#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "runtime/EncodeUt.h"
#include "runtime/Filter.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/Random.h"
#include "runtime/RealTime.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "runtime/VornTypes.h"
#include "storage/IOBase.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            EchoToStdout_TermIO = true;

    InitModule_LongMath();
    InitModule_VornTypes();
    InitModule_Bytes();
    InitModule_Buffer();
    Initialize_IOBase();
    InitModule_EncodeUt();
    InitModule_RealTime();
    InitModule_TermIO();
    InitModule_Random();
    InitModule_Filter();
    InitModule_Parser();

    char line[80];
    Assign_Strings(line, "Quorix started ");
    char date[40];
    ToDate_RealTime(StartupTime_RealTime, date, true, false);
    Concat_Strings(line, date);
    WriteLine_TermIO(line);
    WriteLine_TermIO("The application start-up, its windows and its main loop are not built yet.");

    Shutdown_Parser();
    Shutdown_Buffer();
    return 0;
}

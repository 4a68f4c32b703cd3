#pragma once

// Between the time base and the threads started beside the main thread: in
// virtual time such a task thread is a participant whose work happens at the
// instant it wakes. Time moves on only once every task thread due by now has
// done its step and gone back to sleep (or ended), so what the main thread or
// a test sees never depends on how the threads were scheduled.

// A task thread is about to start (called by the starter, before the thread
// runs, so nobody moves time past its first step); TaskStartFailed undoes it when
// the thread could not be made.
void TaskStarting_SysClock();
void TaskStartFailed_SysClock();
// Called on the task thread: it runs from here on / it has ended.
void TaskRunning_SysClock();
void TaskEnded_SysClock();

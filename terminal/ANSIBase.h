#pragma once
#include <cstdint>

// The program's own input encoding: every event reaches the program as one
// key code byte (EventKeyCode), a character and a set of modifier bits, and
// the last event delivered is kept here for everyone who asks afterwards.

using EventKeyCode = uint8_t;

// Event key codes.
constexpr EventKeyCode NoEvent_ANSIBase = 0;
constexpr EventKeyCode Consumed_ANSIBase = 1;
constexpr EventKeyCode Character_ANSIBase = 2;
constexpr EventKeyCode ArrowUp_ANSIBase = 3;
constexpr EventKeyCode ArrowDown_ANSIBase = 4;
constexpr EventKeyCode ArrowLeft_ANSIBase = 5;
constexpr EventKeyCode ArrowRight_ANSIBase = 6;
constexpr EventKeyCode Keypad0_ANSIBase = 7;  // 7..16 keypad 0..9
constexpr EventKeyCode KeypadEnter_ANSIBase = 17;
constexpr EventKeyCode KeypadMinus_ANSIBase = 18;
constexpr EventKeyCode KeypadPlus_ANSIBase = 19;
constexpr EventKeyCode KeypadPoint_ANSIBase = 20;
constexpr EventKeyCode KeypadClear_ANSIBase = 21;
constexpr EventKeyCode KeypadEquals_ANSIBase = 22;
constexpr EventKeyCode KeypadDivide_ANSIBase = 23;
constexpr EventKeyCode KeypadMultiply_ANSIBase = 24;
constexpr EventKeyCode F1_ANSIBase = 25;  // 25..39 F1..F15
constexpr EventKeyCode F15_ANSIBase = 39;
constexpr EventKeyCode Home_ANSIBase = 40;
constexpr EventKeyCode End_ANSIBase = 41;
constexpr EventKeyCode PageUp_ANSIBase = 42;
constexpr EventKeyCode PageDown_ANSIBase = 43;
constexpr EventKeyCode Help_ANSIBase = 44;
constexpr EventKeyCode Delete_ANSIBase = 46;
constexpr EventKeyCode ForwardDelete_ANSIBase = 47;
constexpr EventKeyCode MouseDown_ANSIBase = 48;
constexpr EventKeyCode DoubleClick_ANSIBase = 49;
constexpr EventKeyCode TripleClick_ANSIBase = 50;
constexpr EventKeyCode Drag_ANSIBase = 51;
constexpr EventKeyCode Deactivated_ANSIBase = 52;
constexpr EventKeyCode Activated_ANSIBase = 53;
constexpr EventKeyCode Update_ANSIBase = 54;
constexpr EventKeyCode BackgroundClick_ANSIBase = 55;
constexpr EventKeyCode WindowMoved_ANSIBase = 56;
constexpr EventKeyCode WindowChanged_ANSIBase = 57;  // not produced; read like 58
constexpr EventKeyCode WindowResized_ANSIBase = 58;
constexpr EventKeyCode ShowWindow_ANSIBase = 59;     // not produced
constexpr EventKeyCode CloseBox_ANSIBase = 60;
constexpr EventKeyCode OtherKey_ANSIBase = 61;
constexpr EventKeyCode SuspendResume_ANSIBase = 62;

// Modifier bits (the high byte of the platform's modifiers).
constexpr uint8_t Command_ANSIBase = 0x01;
constexpr uint8_t Shift_ANSIBase = 0x02;
constexpr uint8_t CapsLock_ANSIBase = 0x04;
constexpr uint8_t Option_ANSIBase = 0x08;
constexpr uint8_t Control_ANSIBase = 0x10;

// The last event delivered.
extern EventKeyCode LastKeyCode_ANSIBase;
extern char LastCharacter_ANSIBase;
extern uint8_t LastModifiers_ANSIBase;

#pragma once
#include <cstdint>

// The amplifier menu of the menu bar; its title names the amplifier model in use.

// The menu handle; 0 while no menu exists.
extern int16_t AmplMenu_PotMenus;

// No menu; installs the menu's operations where the amplifier calls them.
void InitModule_PotMenus();
// Builds the menu and appends it to the menu bar.
void Install_PotMenus();
// Deletes the menu.
void Shutdown_PotMenus();

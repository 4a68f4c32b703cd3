/*
 * Defines the potentiostat window's dialog record and its item vector, both zero-initialized.
 */
#include "amplifier/PotBase.h"

DialogRecord Dialog_PotBase;
DialogItemPtr ItemVector_PotBase[LastItem_PotBase + 1] = {};

#pragma once
#include "appenv/Graphics.h"

// Off-screen twins of graphics windows: a child of the same size whose port is
// an off-screen world, drawn into with the ordinary graphics operations and
// copied to the screen in one CopyBits, so a view never shows half-drawn.

// The twin of an on-screen window, cleared; nullptr on failure.
GraphicsWindow* CreateOffscreenWindow_FastGraph(GraphicsWindow* w);
// A twin is copied onto its parent; anything else is left alone.
void Update_FastGraph(GraphicsWindow* w);
// Copies pixels between a twin and its on-screen window, either way.
void CopyWindow_FastGraph(GraphicsWindow* source, GraphicsWindow* destination);
// The drawing bracket of a twin (called through the graphics port bracket).
bool SetPort_FastGraph(GraphicsWindow* w, SavedPort& saved);
void EndPort_FastGraph(GraphicsWindow* w, SavedPort& saved);
// Disposes of a twin's world.
void Deallocate_FastGraph(GraphicsWindow* w);
// Rebuilds a twin's world at its window's new rectangle (blank).
void OffsetWindowInt_FastGraph(GraphicsWindow* w);

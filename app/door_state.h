// What a visit leaves behind in the door's module state, and the one way to clear it: a test,
// fuzz target or benchmark that runs more than one visit (or input) in a process starts each
// from the state a fresh process starts with.
#pragma once

// Every module's state back to its start value. A module that gains state of its own adds its
// reset here, and nowhere else.
void ResetDoorState();

#pragma once
// Whether the installer already runs with administrator rights (Windows
// only). A test build replaces the question, as Wine runs every program
// elevated.
using ElevationQuery = bool (*)();

// nullptr restores the system's answer.
void SetElevationQuery(ElevationQuery query);
bool RunsElevated();

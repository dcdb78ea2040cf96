// The entry point of a program built on the application object.
#include "framework/app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return RunApplication(instance); }

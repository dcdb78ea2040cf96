// The one application object of the installer.
#include "shell/setup_app.h"

CSetupApp theApp;

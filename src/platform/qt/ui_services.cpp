#include "platform/qt/ui_services.h"

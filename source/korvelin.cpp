#include "korvelin.h"

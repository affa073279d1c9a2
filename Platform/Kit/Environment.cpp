/*
 * Gives the shared environment its storage, with the header's initial values.
 */
#include "Kit/Environment.h"

CNeoEnvironment CNeoEnvironment::FEnvironment;

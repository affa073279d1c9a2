// Everything that a host or an expert needs. A dictionary module includes hws/Dictionary.h instead.
#pragma once

#include "hws/Configuration.h"
#include "hws/EntryPoints.h"
#include "hws/Experts.h"
#include "hws/Host.h"
#include "hws/Implements.h"
#include "hws/Ref.h"
#include "hws/StorageServices.h"
#include "hws/Utility.h"

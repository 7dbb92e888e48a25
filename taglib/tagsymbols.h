#pragma once

// Umbrella header: every public header of the tagsymbols library.
#include "CTagDefinition.h"
#include "CTagHandle.h"
#include "CTagHandleCodesys.h"
#include "CTagHandleType.h"
#include "CTagLib.h"
#include "CTagNode.h"
#include "TagSymbolsExport.h"
#include "TagSymbolsVersion.h"

#pragma once

// Umbrella header: every public header of the tagsymbols library.
#include "CHostWindow.h"
#include "CTagDefinition.h"
#include "CTagHandle.h"
#include "CTagHandleCodesys.h"
#include "CTagHandleOpcUa.h"
#include "CTagHandleType.h"
#include "CTagLib.h"
#include "CTagNode.h"
#include "CodesysDocument.h"
#include "DocumentRegistry.h"
#include "HostExports.h"
#include "TagSharing.h"
#include "TagSymbolsExport.h"
#include "TagSymbolsVersion.h"

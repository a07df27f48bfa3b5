// The whole window layer in one include.
#pragma once

#include "ui/app.h"
#include "ui/collections.h"
#include "ui/controls.h"
#include "ui/cstring.h"
#include "ui/dialog.h"
#include "ui/docview.h"
#include "ui/gdi.h"
#include "ui/kit.h"
#include "ui/kit_button.h"
#include "ui/kit_windows.h"
#include "ui/object.h"
#include "ui/richedit.h"
#include "ui/shell.h"
#include "ui/text_layout.h"
#include "ui/types.h"
#include "ui/wnd.h"

#pragma once

// The dialogs of the Windows window, each in a file of its own over the Dialog they share, and
// the clipboard they copy to.
#include "winapi/Clipboard.h"
#include "winapi/DetailsDialog.h"
#include "winapi/Dialog.h"
#include "winapi/MonthCorrectionDialog.h"
#include "winapi/MonthDialog.h"
#include "winapi/MonthResultDialog.h"
#include "winapi/UndoDialog.h"

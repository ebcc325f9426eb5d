/*
 * Prints the update form's and status label's font family and pixel size, and asserts nothing.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "app/uFrmUpdate.h"
#include "ui/Application.h"
TEST(Dbg, Font) { TApplication::EnsureInitialized(); TfrmAutoUpdate f; std::printf("form=%s label=%s px=%d\n", f.font().family().toStdString().c_str(), f.LabelStatus->font().family().toStdString().c_str(), f.LabelStatus->font().pixelSize()); }

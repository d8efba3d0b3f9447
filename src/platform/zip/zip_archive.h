#pragma once

// ZIP archives over libzip: reading (zip_reader.h) and writing (zip_writer.h), for callers
// that use both.
#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"

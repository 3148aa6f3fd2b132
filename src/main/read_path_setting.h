// How the counting threads read files, from the environment: TALLYX_IO=read
// for the blocking calls; unset, empty or "ring" for the file ring where the
// system has one.
#pragma once

#include "pipeline/file_reader.h"

read_path read_path_setting();

// How the counting threads read files, from the environment: TALLYX_IO=read
// for the blocking calls; unset, empty or "ring" for the file ring where the
// system has one. TALLYX_RING_AFTER: the files each thread counts with the
// blocking calls before it opens its ring (0: from its first file).
#pragma once

#include "pipeline/file_reader.h"

read_choice read_path_setting();

// How the counting threads read files, from the environment: TALLYX_IO=read
// for the blocking calls; unset or "ring" (in any case) for the file ring
// where the system has one. TALLYX_RING_AFTER: the files each thread counts
// with the blocking calls before it opens its ring (0: from its first file),
// up to the largest long long.
#pragma once

#include "reading/file_reader.h"

read_choice read_path_setting();

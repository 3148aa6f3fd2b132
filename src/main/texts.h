// The fixed texts: banner, usage, version, warranty.
#pragma once

void print_banner();
void print_usage();
void print_version();
void print_warranty();

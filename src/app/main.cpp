/*
 * Process entry point; the status bw::Main returns becomes the exit code.
 */
#include "app/runner.h"

int main(int argc, char** argv) { return bw::Main(argc, argv); }

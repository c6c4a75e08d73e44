/*
 * Starts the program by handing its command line to HostApp::Main.
 */
#include "HostMain.h"

int main(int argc, char** argv) { return HostApp::Main(argc, argv); }

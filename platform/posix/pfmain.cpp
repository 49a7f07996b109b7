#include "pfmain.h"

int main(int argc, char** argv) { return PfMain(argc, argv); }

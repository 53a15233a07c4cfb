// Tovarin: the companion window of the file manager. Reads no command line
// and no environment of its own; the start-up sequence does the rest.
#include "app/program/app.h"

int main(int argc, char** argv)
{
    return tovarin::rt_Main(argc, argv);
}

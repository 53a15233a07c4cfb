// TovarinHelper: started by Tovarin without arguments; carries out the order
// files of the hand-off folder and quits.
#include "helper/app.h"

int main(int argc, char** argv)
{
    return helper::rt_Main(argc, argv);
}

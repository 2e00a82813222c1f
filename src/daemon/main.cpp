// Orvex Daemon: program entry. The bridge grows here as its subsystems land.
#include <cstdio>

int main(int argc, char **argv)
{
    std::printf("Orvex Daemon\n");
    return 0;
}

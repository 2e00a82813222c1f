// Orvex Editor: program entry. The editor grows here as its subsystems land.
#include <cstdio>

int main(int argc, char **argv)
{
    std::printf("Orvex Editor\n");
    return 0;
}

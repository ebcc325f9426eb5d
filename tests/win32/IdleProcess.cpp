// Stands in for one of the product's programs under Wine: it only waits, under the name it was
// copied to, until it is ended.
#include <windows.h>

int main() {
    for (;;) Sleep(INFINITE);
}

// A sanitized program with a fault on request: "leak" loses a block, "overflow" reads
// past one; anything else exits cleanly. It checks that the sanitized suites notice.
#include <stdlib.h>
#include <string.h>

static char* volatile kept;

int main(int argc, char** argv) {
    const char* fault = argc > 1 ? argv[1] : "";
    kept = malloc(16);
    if (strcmp(fault, "overflow") == 0) return kept[16];
    if (strcmp(fault, "leak") == 0) {
        kept = NULL;
        return 0;
    }
    free(kept);
    return 0;
}

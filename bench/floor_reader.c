/* The floor of the tool's benchmark: what it takes to read the same log files and nothing
 * more. Each file is read in pieces of 1 MB, and one byte of each of its records is summed, so
 * that every page of it is touched; the sum is printed, so the reading cannot be left out.
 * Usage: keldrix_floor_reader RECORD_SIZE FILE [RECORD_SIZE FILE]... */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { Piece = 1 << 20 };

static unsigned char buffer[Piece];

int main(int argc, char** argv) {
    unsigned long sum = 0;
    if (argc < 3 || argc % 2 == 0) {
        fprintf(stderr, "usage: keldrix_floor_reader RECORD_SIZE FILE [RECORD_SIZE FILE]...\n");
        return 2;
    }
    for (int a = 1; a + 1 < argc; a += 2) {
        long size = atol(argv[a]);
        int fd = open(argv[a + 1], O_RDONLY);
        if (size < 1 || fd < 0) {
            perror(argv[a + 1]);
            return 1;
        }
        long next = 0; /* the offset, in the current piece, of the next record's first byte */
        ssize_t got;
        while ((got = read(fd, buffer, Piece)) > 0) {
            for (; next < got; next += size) sum += buffer[next];
            next -= got;
        }
        close(fd);
    }
    printf("%lu\n", sum);
    return 0;
}

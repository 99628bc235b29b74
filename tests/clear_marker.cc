// Stands in for the command interpreter when the Windows program runs under
// Wine in the end-to-end sessions: started as "COMSPEC /c cls", it writes a
// mark to standard output where a real interpreter would clear the console,
// so that clearings can be counted and placed in the captured output.
#include <cstdio>

int main() {
  std::fputs("<clear>", stdout);
  return 0;
}

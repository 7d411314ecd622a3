// Baseline of a child program's start: a program that does nothing, linked as
// telkaro-command is (fully static outside sanitizer builds). Uses no telkaro code.
int main() {
  return 0;
}

// Placeholder entry point until the installation run is built.
int main() { return 0; }

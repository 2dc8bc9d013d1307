// The floor of the Wine benchmark: a console program that does nothing, built
// like Brimsel.exe, so its time is what Wine costs to start any program.
int wmain() { return 0; }

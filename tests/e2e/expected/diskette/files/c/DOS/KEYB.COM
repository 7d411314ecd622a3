TELKARO STAND-IN: program
KEYB.COM of the telkaro demo PC: a stand-in for the DOS keyboard driver.
It is not a DOS program and does nothing.

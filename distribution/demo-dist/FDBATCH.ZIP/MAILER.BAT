@ECHO OFF
REM MAILER.BAT - example batch for a Fido mailer, telkaro demo distribution (a stand-in).
ECHO This example batch of the demo distribution does nothing.

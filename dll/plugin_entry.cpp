// The plug-in has no entry logic of its own: its start-up runs in static
// initialisation. This file is compiled into the DLL only.

#pragma once
// DJ mode switched on, and the DJ clock delivering a live beat.
extern bool DjMode;
extern bool DjClockLive;

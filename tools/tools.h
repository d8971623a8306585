// The four tools; each returns its program's exit status.
#pragma once

int RunAccuracyReader();                    // ORV2GET
int RunMemoryDump();                        // ORV2DUMP
int RunHeqParameterTool();                  // ORV2PARAM
int RunTimeSetter(int argc, char** argv);   // ORV2SET

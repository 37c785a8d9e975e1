// halvorine-tool convert: models in the formats the import library reads
// become FOB objects with their textures beside them (one model, or every
// model below a folder).
#pragma once

int runConvert(int argc, char** argv);

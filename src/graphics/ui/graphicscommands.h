#pragma once
// The picture commands of the main window: Convert Graphic and Graphic Thumbnails.
class QAction;
namespace widgets {
class CommandHost;
}

struct GraphicsActions
{
    QAction *convert;   // actConvert
    QAction *thumbnail; // actThumbnail
};

void wireGraphicsCommands(widgets::CommandHost *host, const GraphicsActions &actions);

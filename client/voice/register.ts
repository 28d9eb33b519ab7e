// Imported once by the entry script: the voice feature's hub events (and, as they land, its
// screens and entry points).
import { registerHubHandlers } from '../foundation/hub/features';
import { voiceHubHandlers } from './hubHandlers';

registerHubHandlers(voiceHubHandlers);

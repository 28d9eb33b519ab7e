// Imported once by the entry script: fills the shell's channel view and link dialog slots.
import { registerMessagingSlots } from './index';

registerMessagingSlots();
